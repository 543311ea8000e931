/* Functions right behind the vector table at address 0. */
int zero_counter;

__attribute__((noinline)) int zero_first(int x)
{
    return x * 3 + zero_counter;
}

__attribute__((noinline)) int zero_second(int x)
{
    zero_counter += x;
    return zero_first(x) - 1;
}

int main(void)
{
    return zero_second(4) + zero_first(2);
}
