/* Calls into both files so that each keeps code, lines and data. */
int fBz(int x);
int fCY(int x);

volatile int names_result;

int main(void) {
    names_result = fBz(1) + fCY(2);
    return 0;
}

/* A function symbol one byte long, as assembler sources can make: its only
   byte is found in it, the byte after it is not. */
__asm__(".text\n"
        ".global one_byte\n"
        ".type one_byte, %function\n"
        "one_byte:\n"
        ".byte 0\n"
        ".size one_byte, 1\n"
        ".balign 2\n");
