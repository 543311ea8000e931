/* Fixture of the type texts: one variable or member per declaration form
 * that the debugger writes as a one-line C-like type. */
#include <stdint.h>

struct point {
    int x;
    int y;
};

typedef struct {
    int a;
} S_t;

typedef unsigned int u32_t;

enum color { RED, GREEN, BLUE };

struct Klass {
    static int s_count;
    virtual int value();
    int member;
};

/* Members found by name through anonymous members and base classes. */
struct WithAnon {
    int head;
    union {
        int as_int;
        float as_float;
    };
};

struct BaseA {
    int a1;
};

struct BaseB {
    int b1;
    int b2;
};

struct Derived : BaseA, BaseB {
    int d1;
    int d2;
    int d3;
};

int Klass::s_count = 3;
int Klass::value() { return member; }

char t_char = 'x';
int t_int = 1;
unsigned int *t_uint_ptr;
const char *t_const_char_ptr;
char *const t_char_const_ptr = &t_char;
extern const char *const t_const_char_const_ptr;
const char *const t_const_char_const_ptr = &t_char;
char *const *t_const_ptr_ptr;
extern struct point *const volatile t_point_cv_ptr;
struct point *const volatile t_point_cv_ptr = nullptr;
void *t_void_ptr;
const void *t_const_void_ptr;
struct point *t_point_ptr;
S_t t_typedef_anon;
struct {
    int b;
} t_anon;
u32_t t_u32;
int t_array[3][4];
int *t_ptr_array[3];
int (*t_array_ptr)[3];
int (*t_func_ptr)(int, char);
enum color t_color;
char *__restrict t_restrict_ptr;
Klass t_klass;
WithAnon t_with_anon;
Derived t_derived;

void t_func(void) {}

/* "inu" as a parameter and the base type "int" share a name-index key. */
int t_collide(int inu) { return inu + 1; }

int main(void)
{
    t_func();
    t_int = t_collide(t_int);
    for (;;)
        t_int += t_klass.value() + t_typedef_anon.a + t_anon.b + (int)t_color;
}
