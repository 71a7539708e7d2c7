// spider_sleep: the real wait, and the call through a replaceable one.
#include "qvcrawler/spider_sleep.h"

#include "qvthread/qvthread.h"

void sleep_spider(uint32_t ms)
{
    if (ms > 0)
        sleep_qvthread(ms);
}

void call_sleep_spider(spider_sleep_function fn, uint32_t ms)
{
    (fn != nullptr ? fn : sleep_spider)(ms);
}
