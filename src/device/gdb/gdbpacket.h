// gdbpacket.h: the packet layer of the GDB client: one TCP connection to a
// GDB server, framed packets with checksums, acknowledgements, unasked
// packets handed to an out-of-band handler, and the client log file.
// Thread rule: one caller at a time (the thread of the GDB backend table).
#pragma once

#include <string>

#include "foundation/types.h"

// Called for every complete, well-formed received packet before it is
// delivered; sets *taken to 1 when it keeps the packet. Must not send or
// receive.
typedef void (*GDB_OOB_HANDLER)(const U8* payload, I32 len, U8* taken);

// Classification of one element of the receive buffer.
struct GDB_RECV_FRAME {
  I32 first;          // position of the element's first byte
  I32 last;           // position of its last byte; scanning goes on at last + 1
  U8 valid;           // 1: packet with a matching checksum, or an ack character
  I32 kind;           // GDB_FRAME_*
  const U8* payload;  // byte after '$'; for an ack the character itself
  I32 length;         // payload length
};

enum {
  GDB_FRAME_JUNK = 0,        // not a packet: skipped unanswered
  GDB_FRAME_PACKET = 1,      // '$' ... '#' and two checksum digits
  GDB_FRAME_INCOMPLETE = 2,  // '$' with no end yet (also '#' without both digits)
  GDB_FRAME_ACK = 3          // '+' or '-'
};

// Connection state, program-wide.
extern int GDB_Socket;                   // -1 while not connected
extern I32 GDB_RecvTimeoutMs;            // receive and ack wait time-out
extern U8 GDB_ConnectionLost;            // a send failed or a receive timed out
extern U8 GDB_NoAckMode;                 // acknowledgements are off
extern I32 GDB_LogLimit;                 // most payload characters per logged packet; 0 no limit
extern GDB_OOB_HANDLER GDB_OutOfBandHandler;

// Socket and buffers.
int GDB_ConnectSocket(U32 ipAddr, U16 port);   // host byte order; socket or -1
void GDB_PacketAttach(int sock);   // take a connected socket, allocate buffers, reset state
void GDB_PacketClose(void);        // close the socket, free buffers
// Grows the send and receive buffers to at least n bytes (never shrinks).
void GDB_PacketReserve(I32 n);

// Sending.
int GDB_WritePacket(const U8* payload, I32 n);
int GDB_WriteBinaryPacket(const U8* header, I32 headerLen, const U8* data, I32 dataLen);
int GDB_WaitAck(void);
int GDB_SendCommand(const char* text);
// Sends bytes outside any packet (the halt byte, raw requests) in one send
// when the socket is writable at once; the byte count sent, or -1.
int GDB_SendRaw(const U8* data, I32 n);
// Logs "Connection loss detected" and marks the connection lost.
void GDB_MarkConnectionLost(void);

// Receiving.
int GDB_ReceivePacket(const U8** payload, I32* len);
int GDB_ReceiveReply(std::string* reply);
// Receives one reply within ms milliseconds; silence gives -1 without
// marking the connection lost.
int GDB_ReceiveReplyQuiet(std::string* reply, I32 ms);
int GDB_Exchange(const char* command, std::string* reply);
int GDB_SendBinaryCommand(const char* header, const U8* data, I32 dataLen, std::string* reply);
int GDB_ReceiveRaw(U8* dest, U32 n, U32* count);
I32 GDB_ParseFrame(I32 pos, GDB_RECV_FRAME* frame);

// Helpers.
int GDB_HexDigitValue(int c);
// Expands the run-length encoding ("X*n": n - 29 more copies of X) of a reply.
// GDB_RLE_OK, or (*out unchanged) GDB_RLE_MALFORMED for a malformed run and
// GDB_RLE_TOO_LONG for an expansion beyond the packet size limit (4 MiB).
enum { GDB_RLE_OK = 0, GDB_RLE_MALFORMED = -1, GDB_RLE_TOO_LONG = -2 };
int GDB_ExpandRunLength(const U8* payload, I32 len, std::string* out);
// Tells the user of a server that broke the protocol (defined by the session).
void GDB_ReportProtocolError(const char* text);
// Tells the user once that the connection to the server is lost and why,
// unless the session is being closed (defined by the session).
void GDB_ReportConnectionLost(const char* why);

// Client log file.
void GDB_SetLogPath(const char* path);
int GDB_OpenLog(void);
void GDB_CloseLog(void);
void GDB_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void GDB_LogExchange(int direction, const char* text);
