// spider_sleep: the one way the spiders wait: the idle sleep, the politeness sleep and the
// robots manager's polling all call a function of this type, which tests replace (or make
// a no-op) so that nothing in a test waits on the clock.
#pragma once

#include <cstdint>

using spider_sleep_function = void (*)(uint32_t ms);

// Suspends the calling thread for ms milliseconds.
void sleep_spider(uint32_t ms);
// fn, or sleep_spider when fn is null, with ms.
void call_sleep_spider(spider_sleep_function fn, uint32_t ms);
