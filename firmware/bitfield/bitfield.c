/* bitfield.c: structures of signed and unsigned bit-fields of every width
 * class, fields that cross a byte or a 32-bit word, a packed structure with
 * fields at odd bit positions, one whose fields take nine bytes, and the
 * demo's register image. Every field
 * holds a value whose top bit is set where the field is signed, so a reader
 * that forgets to extend the sign shows a different number. The values are
 * initialised data: a debugger reads them from the program file as well as
 * from the running target. */

typedef struct Widths {
    unsigned u1 : 1;
    signed s1 : 1;
    signed s3 : 3;
    unsigned u7 : 7;          /* crosses from byte 0 into byte 1 */
    signed s9 : 9;            /* crosses from byte 1 into byte 2 */
    int plain : 6;            /* plain int bit-fields are signed here */
    signed char c4 : 4;
    unsigned char uc4 : 4;
    signed short h10 : 10;
    unsigned short uh6 : 6;
    unsigned : 0;
    signed long long w40 : 40; /* crosses the 32-bit word */
    unsigned long long x20 : 20;
    signed long long t4 : 4;
} Widths;

typedef struct __attribute__((packed)) Packed {
    unsigned char tag;
    signed a : 12;            /* starts at bit 8 */
    unsigned b : 13;
    signed c : 7;             /* crosses the first 32-bit word's end */
    signed long long d : 33;
} Packed;

/* The demo's peripheral register image with the raw word 0x00180003. */
typedef struct Control {
    unsigned enabled : 1;
    unsigned mode : 3;
    unsigned : 4;
    unsigned prescaler : 8;
    signed offset : 5;
    unsigned : 0;
    unsigned channel : 11;
    unsigned irq : 1;
} Control;

/* Fields whose bits take nine bytes: no 8-byte unit holds them. gdb reads
 * no such field, so their values stand whole beside them too. */
typedef struct __attribute__((packed)) Nine {
    unsigned char lead : 5;
    unsigned long long span : 62; /* bits 5..66 */
    signed long long sspan : 62;  /* bits 67..128 */
} Nine;
#define NINE_SPAN 0x2AAAAAAAAAAAAAABULL
#define NINE_SSPAN (-1234567890123LL)

Widths g_widths = {1, -1, -3, 0x55, -200, -32, -5, 0xA, -300, 0x2B, -123456789012LL, 0xABCDE, -8};
Widths g_widths_max = {1, 0, 3, 0x7F, 255, 31, 7, 0xF, 511, 0x3F, 549755813887LL, 0xFFFFF, 7};
Packed g_packed = {0xC3, -1000, 0x1ABC, -64, -4294967296LL};
Control g_control = {1, 1, 0, -8, 0x123, 1};
Nine g_nine = {0x15, NINE_SPAN, NINE_SSPAN};
__attribute__((used)) const unsigned long long g_nine_span = NINE_SPAN;
__attribute__((used)) const long long g_nine_sspan = NINE_SSPAN;

volatile unsigned g_spin;

int main(void) {
    for (;;) {
        g_spin += (unsigned)g_widths.s3 + (unsigned)g_packed.a + g_control.channel + g_nine.lead;
    }
    return 0;
}
