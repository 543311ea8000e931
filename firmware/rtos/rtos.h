/* rtos.h - a small scheduler for the fixtures, preemptive on Cortex-M: fixed
 * task priorities, PendSV context switches (lazy FPU frames on cores with
 * an FPU), a SysTick tick, an SVC that starts the first task, queues and
 * counting semaphores, software timers, critical sections through BASEPRI. */
#ifndef RTOS_H
#define RTOS_H

#include <stdint.h>

#ifndef RTOS_MAX_TASKS
#define RTOS_MAX_TASKS 5
#endif
#define RTOS_STACK_WORDS 128

/* On RISC-V the scheduler is cooperative: tasks switch only where they
 * block, yield or suspend, through rtos_port_switch (rtos_port_rv32.S),
 * which saves ra, s0-s11 below the task's stack pointer. */
#if defined(__riscv)
#define RTOS_COOPERATIVE 1
#define RTOS_STACK_ALIGN 16
#else
#define RTOS_STACK_ALIGN 8
#endif

typedef enum { TASK_READY, TASK_BLOCKED, TASK_DELAYED, TASK_SUSPENDED } TASK_STATE;

typedef struct TCB {
    uint32_t *sp;           /* saved stack pointer: the first field, the switch code reads it */
    const char *name;
    uint8_t prio;           /* higher runs first, unique per task */
    uint8_t state;          /* TASK_STATE */
    uint16_t id;
    uint32_t wake_tick;     /* TASK_DELAYED: tick at which it becomes ready */
    uint32_t runs;          /* times switched in */
    uint32_t stack[RTOS_STACK_WORDS] __attribute__((aligned(RTOS_STACK_ALIGN)));
} TCB;

typedef struct {
    uint32_t items[4];
    uint8_t head, count;
    TCB *waiting_receiver;
    TCB *waiting_sender;
} QUEUE;

typedef struct {
    uint32_t count;
    TCB *waiting;
} SEMAPHORE;

typedef struct SOFT_TIMER {
    uint32_t period;        /* ticks */
    uint32_t due;
    void (*callback)(struct SOFT_TIMER *t);
    uint32_t fires;
} SOFT_TIMER;

extern TCB *volatile g_current;
extern volatile uint32_t g_switches;   /* context switches to a different task */
extern volatile uint32_t g_ticks;

void rtos_task_create(TCB *t, const char *name, uint8_t prio, void (*entry)(void *), void *arg);
void rtos_timer_start(SOFT_TIMER *t, uint32_t period, void (*callback)(SOFT_TIMER *t));
/* Starts the scheduler (never returns); tick_hz 0 runs without SysTick. */
void rtos_start(uint32_t core_hz, uint32_t tick_hz) __attribute__((noreturn));

void rtos_yield(void);
#if defined(RTOS_COOPERATIVE)
/* Saves the running task's registers, picks the next task, resumes it. */
void rtos_port_switch(void);
/* Resumes g_current from its saved frame; never returns. */
void rtos_port_start(void) __attribute__((noreturn));
#endif
void rtos_delay(uint32_t ticks);
/* The running task leaves the scheduler until a resume. */
void rtos_suspend_self(void);
void rtos_resume(TCB *t);
uint32_t rtos_enter_critical(void);
void rtos_exit_critical(uint32_t saved);

void queue_send(QUEUE *q, uint32_t v);
uint32_t queue_receive(QUEUE *q);
void sem_give(SEMAPHORE *s);
void sem_take(SEMAPHORE *s);

#endif
