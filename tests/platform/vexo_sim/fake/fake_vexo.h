/* fake_vexo.h - a scriptable fake of the probe library for tests of the
 * binding and the probe backend.
 *
 * It is built twice, each as "libVexo_x64.so" in a folder of its own, so a
 * binding that looks for the library by name in a folder finds it:
 *   <build>/tests/fake_vexo/full/     every entry point below
 *   <build>/tests/fake_vexo/minimal/  without VEXO_ReadMemZonedEx and
 *                                     VEXO_SetBPEx_64 and with no extension
 *                                     functions (an older library)
 * The test scripts its answers with FAKEVEXO_Set / FAKEVEXO_SetText and
 * reads what was called with FAKEVEXO_GetCallCount / FAKEVEXO_GetLastCommand.
 * It runs no target: memory reads answer a counting byte pattern. Every
 * entry point records its call and arguments (FAKEVEXO_GetLastArgs, pointers
 * and integers widened to 64 bits); entry points without behaviour answer
 * the number scripted under their own name (0 by default).
 */
#ifndef FAKE_VEXO_H
#define FAKE_VEXO_H

#ifdef __cplusplus
extern "C" {
#endif

/* Keys of FAKEVEXO_Set (numbers):
 *   "IsHalted"         value IsHalted returns (default 1; -1 = no connection)
 *   "ConnectFailures"  number of Connect calls that fail before one succeeds
 *   "Version"          VEXO_GetDLLVersion (default 79001)
 *   "Bma"              extension function 10 answer (default 1)
 *   "Endian"           extension function 12 answer (default 0)
 *   "Halt"             VEXO_Halt result (default 0)
 *   "Step"             VEXO_Step result (default 0)
 *   "SlowMs"           every call sleeps this long; overlapping calls are counted
 *   "WebPort", "WebResult"  extension function 33: port at offset 4, result
 *   "RawCaps"          capability word of VEXO_RAWTRACE_Control command 4
 *   "HasCap"           VEXO_EMU_HasCapEx; "PowerResult" VEXO_POWERTRACE_Control
 *   "PowerStartResult" answer of power command 1 alone (default: "PowerResult")
 *   "PowerStopMs"      power command 2 takes this long
 *   "PowerChannels", "PowerFlags"  capability answer of power command 4 (default 1, 0)
 *   "PowerSelect"      frequency power command 0 selects (default: the one asked;
 *                      each setup is also recorded as "PowerSetup")
 *   "PowerHeld"        samples power command 2 reports still held
 *   "ProbeCount"       VEXOARM_EMU_GetList result (may exceed the caller's array)
 *   "SelectUSB"        VEXOARM_SelectUSB result; "HWVersion"
 *   "ZoneCount"        VEXO_GetMemZones result (default: the zones set)
 *   "DeviceCount"      VEXO_DEVICE_GetInfo(-1, NULL) (default: the devices set)
 *   "IsOpen"           VEXO_IsOpen answer (default: open after VEXO_Open)
 *   "ReadLimit"        bytes a block read returns at most (default: all)
 *   "ValueEndian"      byte order of single-value reads (0 little, 1 big)
 *   "ValueResult"      answer of single-value reads (default 1 item)
 *   "VEXO_WriteMemEx"  answer of block writes (default: every byte)
 *   "VEXO_SetBPEx_64"  answer of every breakpoint set (default: a new handle)
 *   "VEXO_ClrBPEx"     answer of every breakpoint clear (default: removes it, 0)
 *   "BPImpFlags"       implementation flags VEXO_GetBPInfoEx reports
 *   "SetDataEventResult" answer of VEXO_SetDataEvent (default: a new handle)
 *   "STRACE_SetResult" answer of VEXO_STRACE_Control command 0 (default: a new handle)
 *   "SWOAnswer"        bytes VEXOARM_SWO_ReadStimulus claims (may exceed the buffer)
 *   "SpeedsAnswer"     speeds VEXOARM_SWO_GetCompatibleSpeeds claims
 * Keys of FAKEVEXO_SetText:
 *   "OpenError"        text VEXO_Open returns (empty: success)
 *   "CommandAnswer"    answer every VEXO_ExecCommand gives (empty: success)
 *   "Firmware"         VEXO_GetFirmwareString text
 */
void FAKEVEXO_Reset(void);
/* Queues the answer of one sample read (0 VEXO_HSS_Read: raw bytes, 1
 * VEXO_POWERTRACE_Read: 8-byte samples): the read copies as much as its
 * buffer takes and returns that (bytes, or samples for power). Reads with
 * nothing queued return the count set for their name. */
void FAKEVEXO_QueueSamples(int which, const void* data, unsigned bytes);
void FAKEVEXO_Set(const char* key, long long value);
void FAKEVEXO_SetText(const char* key, const char* text);
int FAKEVEXO_GetCallCount(const char* entryPoint);
const char* FAKEVEXO_GetLastCommand(void);
/* Arguments of the last call of an entry point ("EXT10" ... for extension
 * functions); the argument count, -1 when never called. */
int FAKEVEXO_GetLastArgs(const char* entryPoint, unsigned long long* out, int max);
int FAKEVEXO_GetOverlaps(void);
/* Every command VEXO_ExecCommand received, in order. */
int FAKEVEXO_GetCommandCount(void);
const char* FAKEVEXO_GetCommand(int index);
/* Breakpoints and data events the fake holds. */
int FAKEVEXO_GetBPCount(void);
int FAKEVEXO_GetDataEventCount(void);
int FAKEVEXO_GetTraceEventCount(void);
int FAKEVEXO_GetTotalCalls(void);
/* Probe list entry (texts unterminated for indexes not set). */
void FAKEVEXO_SetProbe(int index, unsigned serial, unsigned connection, unsigned usbAddr, const char* product,
                       const char* firmware);
/* Device database entry: RAM areas of 4 KiB from 0x20000000. */
void FAKEVEXO_SetDevice(int index, const char* name, unsigned core, unsigned ramAddr, unsigned ramAreas);
/* Replaces the device database by a table file: one device a line, four
   fields separated by tabs: name, manufacturer ("-": none), core value,
   flash banks ("-": none) as bank;bank;... with each bank
   name=address=runs=loaders, runs N*S+N*S ("-": no block list), loaders
   separated by commas (may be empty). Lines starting with "#" are skipped.
   The number of devices, -1 for a file that cannot be read (nothing
   replaced). */
int FAKEVEXO_LoadDevices(const char* path);
void FAKEVEXO_SetZones(int count, const char* const* names);

#ifdef __cplusplus
}
#endif

#endif
