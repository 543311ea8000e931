/* app.c - the scheduler fixture's application: a producer passes values to
 * a consumer of higher priority through a queue, then waits until a worker
 * of lower priority (floating point on cores with an FPU) has done a round.
 * A monitor of the highest priority suspends itself at the start, and the
 * worker passes a checkpoint in every round while every other task waits.
 * Every step folds into g_checksum in a fixed order; g_progress counts the
 * values consumed. With g_tick_hz 0 (the default) no SysTick runs and the
 * program is deterministic; a debugger may set it before the start. */
#include "rtos.h"

#define CORE_HZ 25000000u

volatile uint32_t g_checksum = 0x12345678u;
volatile uint32_t g_progress;
volatile uint32_t g_tick_hz;   /* 0: no SysTick */
volatile uint32_t g_timer_fires;
volatile float g_work;

static TCB s_producer, s_consumer, s_worker, s_idle, s_monitor;
static QUEUE s_queue;
static SEMAPHORE s_round_done;
static SOFT_TIMER s_timer;

static void mix(uint32_t who, uint32_t value)
{
    uint32_t s = rtos_enter_critical();
    g_checksum = g_checksum * 31u + who * 1000u + value;
    rtos_exit_critical(s);
}

/* One step of each task, not inlined: the tests break on them. */
__attribute__((noinline)) void producer_step(uint32_t n)
{
    queue_send(&s_queue, n * 7u + 1u);
    mix(1, n);
}

__attribute__((noinline)) void consumer_step(uint32_t v)
{
    mix(2, v);
    g_progress++;
}

/* Starts the worker's series again (out of line: the conditional reset
 * stays a call rather than a conditional FPU move). */
__attribute__((noinline)) float worker_restart(void)
{
    return 1.0f;
}

__attribute__((noinline)) float worker_step(float acc)
{
    acc = acc * 1.5f + 0.25f;
    if (acc > 1000.0f) acc = worker_restart();
    g_work = acc;
    mix(3, (uint32_t)acc);
    return acc;
}

/* Reached by the worker in every round before it releases the producer:
 * the consumer waits on the queue, the producer on the semaphore, the
 * monitor is suspended and the idle task never ran, whether the tick runs
 * or not. */
__attribute__((noinline)) void app_checkpoint(uint32_t round)
{
    mix(5, round);
}

static void producer(void *arg)
{
    uint32_t n = (uint32_t)arg;
    for (;;) {
        for (int i = 0; i < 3; i++) producer_step(++n);
        sem_take(&s_round_done);
    }
}

static void consumer(void *arg)
{
    (void)arg;
    for (;;) consumer_step(queue_receive(&s_queue));
}

static void worker(void *arg)
{
    (void)arg;
    float acc = 1.0f;
    for (uint32_t round = 1;; round++) {
        acc = worker_step(acc);
        app_checkpoint(round);
        sem_give(&s_round_done);
        rtos_yield();
    }
}

static void idle(void *arg)
{
    (void)arg;
    for (;;) __asm__ volatile("wfi");
}

#if defined(APP_EXTRA_TASKS)
/* Tasks of the lowest priority that never run: a long task list. */
static TCB s_extra[APP_EXTRA_TASKS];
static char s_extra_names[APP_EXTRA_TASKS][8];
#endif

/* The highest task runs first and suspends itself at once. */
static void monitor(void *arg)
{
    (void)arg;
    for (;;) rtos_suspend_self();
}

static void on_timer(SOFT_TIMER *t)
{
    g_timer_fires = t->fires;
    mix(4, t->fires);
}

/* Never reached: a place for a breakpoint that is never hit. */
void Fault_Handler(void)
{
    for (;;) {
    }
}

void HardFault_Handler(void) __attribute__((alias("Fault_Handler")));

int main(void)
{
    rtos_task_create(&s_consumer, "consumer", 3, consumer, 0);
    rtos_task_create(&s_producer, "producer", 2, producer, (void *)100);
    rtos_task_create(&s_worker, "worker", 1, worker, 0);
    rtos_task_create(&s_idle, "idle", 0, idle, 0);
    rtos_task_create(&s_monitor, "monitor", 4, monitor, 0);
#if defined(APP_EXTRA_TASKS)
    for (int i = 0; i < APP_EXTRA_TASKS; i++) {
        char *n = s_extra_names[i];
        n[0] = 's', n[1] = 'p', n[2] = 'a', n[3] = 'r', n[4] = 'e';
        n[5] = (char)('0' + i / 10), n[6] = (char)('0' + i % 10), n[7] = 0;
        rtos_task_create(&s_extra[i], n, 0, idle, 0);
    }
#endif
    rtos_timer_start(&s_timer, 5, on_timer);
    rtos_start(CORE_HZ, g_tick_hz);
}
