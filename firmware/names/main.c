/* Calls into both files so that each keeps code, lines and data. */
int fBz(int x);
int fCY(int x);

volatile int names_result;

int main(void) {
    names_result = fBz(1) + fCY(2);
    return 0;
}
