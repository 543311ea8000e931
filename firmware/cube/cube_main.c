/* A value far larger than any target's memory: a 512 x 512 x 512 byte
   array. Its section holds no bits (the image stays small) and the link
   places it where no memory answers, so only its debug information is
   real. ('@' starts a comment for the ARM assembler: it ends the section
   flags GCC appends.) */
unsigned char g_cube[512][512][512] __attribute__((section(".cube,\"aw\",%nobits@")));

volatile int cube_result;

int main(void)
{
    cube_result = g_cube[1][2][3];
    for (;;) {
    }
}
