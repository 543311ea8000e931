/* rtos.c - the scheduler: task control blocks, the ready decision made in
 * PendSV, blocking queues and semaphores, the tick with software timers. */
#include "rtos.h"

#define SCB_ICSR (*(volatile uint32_t *)0xE000ED04u)
#define SCB_SHPR2 (*(volatile uint32_t *)0xE000ED1Cu)
#define SCB_SHPR3 (*(volatile uint32_t *)0xE000ED20u)
#define SYST_CSR (*(volatile uint32_t *)0xE000E010u)
#define SYST_RVR (*(volatile uint32_t *)0xE000E014u)
#define SYST_CVR (*(volatile uint32_t *)0xE000E018u)
#define ICSR_PENDSVSET (1u << 28)

/* BASEPRI in critical sections: masks SysTick (0x80) and PendSV (0xE0). */
#define CRITICAL_BASEPRI 0x40u

TCB *volatile g_current;
volatile uint32_t g_switches;
volatile uint32_t g_ticks;

static TCB *s_tasks[RTOS_MAX_TASKS];
static unsigned s_task_count;
static SOFT_TIMER *s_timer;

void rtos_task_exit(void)
{
    for (;;) {
#if defined(RTOS_COOPERATIVE)
        __asm__ volatile("ebreak");
#else
        __asm__ volatile("bkpt #0x10");
#endif
    }
}

#if defined(RTOS_COOPERATIVE)
void rtos_task_entry(void);
#endif

void rtos_task_create(TCB *t, const char *name, uint8_t prio, void (*entry)(void *), void *arg)
{
    uint32_t *sp = &t->stack[RTOS_STACK_WORDS];
#if defined(RTOS_COOPERATIVE)
    /* The frame the first switch to the task restores (16 words, the
     * stack stays 16-byte aligned): ra, then s0-s11; rtos_task_entry calls
     * s1 (the entry) with s0 (the argument). */
    sp -= 16;
    for (int i = 0; i < 16; i++) sp[i] = 0;
    sp[0] = (uint32_t)rtos_task_entry;
    sp[1] = (uint32_t)arg;
    sp[2] = (uint32_t)entry;
#else
    /* The frame the first switch to the task unstacks. From the top, the
     * exception return's part: xPSR, PC, LR, R12, R3, R2, R1, R0; below it
     * the switch code's part: EXC_RETURN, R11..R4. */
    *--sp = 0x01000000u;
    *--sp = (uint32_t)entry;
    *--sp = (uint32_t)rtos_task_exit;
    *--sp = 0x12121212u;
    *--sp = 0x03030303u;
    *--sp = 0x02020202u;
    *--sp = 0x01010101u;
    *--sp = (uint32_t)arg;
    *--sp = 0xFFFFFFFDu; /* thread mode, process stack, basic frame */
    for (uint32_t r = 11; r >= 4; r--) *--sp = 0x01010101u * r;
#endif
    t->sp = sp;
    t->name = name;
    t->prio = prio;
    t->state = TASK_READY;
    t->id = (uint16_t)s_task_count;
    t->runs = 0;
    s_tasks[s_task_count++] = t;
}

void rtos_timer_start(SOFT_TIMER *t, uint32_t period, void (*callback)(SOFT_TIMER *t))
{
    t->period = period;
    t->due = g_ticks + period;
    t->callback = callback;
    t->fires = 0;
    s_timer = t;
}

#if defined(RTOS_COOPERATIVE)
/* Without interrupts nothing preempts: a switch asked for inside a critical
 * section happens when the section ends, where PendSV would be taken. */
static volatile uint32_t s_switch_pending;

uint32_t rtos_enter_critical(void)
{
    return 0;
}

void rtos_exit_critical(uint32_t saved)
{
    (void)saved;
    if (s_switch_pending) {
        s_switch_pending = 0;
        rtos_port_switch();
    }
}

static void pend_switch(void)
{
    s_switch_pending = 1;
}
#else
uint32_t rtos_enter_critical(void)
{
    uint32_t saved;
    __asm__ volatile("mrs %0, basepri" : "=r"(saved));
    __asm__ volatile("msr basepri, %0\n\tisb" ::"r"(CRITICAL_BASEPRI) : "memory");
    return saved;
}

void rtos_exit_critical(uint32_t saved)
{
    __asm__ volatile("msr basepri, %0\n\tisb" ::"r"(saved) : "memory");
}

static void pend_switch(void)
{
    SCB_ICSR = ICSR_PENDSVSET;
    __asm__ volatile("dsb\n\tisb" ::: "memory");
}
#endif

static TCB *highest_ready(void)
{
    TCB *best = 0;
    for (unsigned i = 0; i < s_task_count; i++) {
        TCB *t = s_tasks[i];
        if (t->state == TASK_READY && (!best || t->prio > best->prio)) best = t;
    }
    return best;
}

/* Called by PendSV with BASEPRI raised: picks the task to run next. */
void rtos_switch_context(void)
{
    TCB *next = highest_ready();
    if (next && next != g_current) {
        g_current = next;
        g_switches++;
        next->runs++;
    }
}

/* Makes a task ready; preempts when it outranks the running one. */
static void make_ready(TCB *t)
{
    t->state = TASK_READY;
    if (t->prio > g_current->prio) pend_switch();
}

static void block_current(void)
{
    g_current->state = TASK_BLOCKED;
    pend_switch();
}

/* Yields through SVC 1: the SVC handler pends PendSV, which tail-chains. */
void rtos_yield(void)
{
#if defined(RTOS_COOPERATIVE)
    rtos_port_switch();
#else
    __asm__ volatile("svc #1" ::: "memory");
#endif
}

void rtos_delay(uint32_t ticks)
{
    uint32_t s = rtos_enter_critical();
    g_current->wake_tick = g_ticks + ticks;
    g_current->state = TASK_DELAYED;
    pend_switch();
    rtos_exit_critical(s);
}

void rtos_suspend_self(void)
{
    uint32_t s = rtos_enter_critical();
    g_current->state = TASK_SUSPENDED;
    pend_switch();
    rtos_exit_critical(s);
}

void rtos_resume(TCB *t)
{
    uint32_t s = rtos_enter_critical();
    if (t->state == TASK_SUSPENDED) make_ready(t);
    rtos_exit_critical(s);
}

void queue_send(QUEUE *q, uint32_t v)
{
    for (;;) {
        uint32_t s = rtos_enter_critical();
        if (q->count < 4) {
            q->items[(q->head + q->count) & 3] = v;
            q->count++;
            TCB *r = q->waiting_receiver;
            if (r) {
                q->waiting_receiver = 0;
                make_ready(r);
            }
            rtos_exit_critical(s);
            return;
        }
        q->waiting_sender = g_current;
        block_current();
        rtos_exit_critical(s);  /* the switch happens here */
    }
}

uint32_t queue_receive(QUEUE *q)
{
    for (;;) {
        uint32_t s = rtos_enter_critical();
        if (q->count) {
            uint32_t v = q->items[q->head];
            q->head = (uint8_t)((q->head + 1) & 3);
            q->count--;
            TCB *w = q->waiting_sender;
            if (w) {
                q->waiting_sender = 0;
                make_ready(w);
            }
            rtos_exit_critical(s);
            return v;
        }
        q->waiting_receiver = g_current;
        block_current();
        rtos_exit_critical(s);
    }
}

void sem_give(SEMAPHORE *sem)
{
    uint32_t s = rtos_enter_critical();
    TCB *w = sem->waiting;
    if (w) {
        sem->waiting = 0;
        make_ready(w);
    } else {
        sem->count++;
    }
    rtos_exit_critical(s);
}

void sem_take(SEMAPHORE *sem)
{
    uint32_t s = rtos_enter_critical();
    if (sem->count) {
        sem->count--;
    } else {
        sem->waiting = g_current;
        block_current();
    }
    rtos_exit_critical(s);
}

void SysTick_Handler(void)
{
    uint32_t s = rtos_enter_critical();
    uint32_t now = ++g_ticks;
    for (unsigned i = 0; i < s_task_count; i++) {
        TCB *t = s_tasks[i];
        if (t->state == TASK_DELAYED && (int32_t)(now - t->wake_tick) >= 0) make_ready(t);
    }
    if (s_timer && (int32_t)(now - s_timer->due) >= 0) {
        s_timer->due += s_timer->period;
        s_timer->fires++;
        s_timer->callback(s_timer);
    }
    rtos_exit_critical(s);
}

void rtos_start(uint32_t core_hz, uint32_t tick_hz)
{
#if defined(RTOS_COOPERATIVE)
    /* No tick: tasks switch where they block, yield or suspend. */
    (void)core_hz;
    (void)tick_hz;
    g_current = highest_ready();
    g_current->runs++;
    rtos_port_start();
#else
    /* PendSV lowest, SysTick above it, SVC highest of the three. */
    SCB_SHPR3 = (0xFFu << 16) | (0x80u << 24);
    SCB_SHPR2 = 0x00u << 24;
    if (tick_hz) {
        SYST_RVR = core_hz / tick_hz - 1u;
        SYST_CVR = 0;
        SYST_CSR = 7; /* core clock, interrupt, enable */
    }
    g_current = highest_ready();
    g_current->runs++;
    __asm__ volatile("svc #0");
    for (;;) {
    }
#endif
}
