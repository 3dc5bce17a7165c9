/*
 * Carries each full hundred of cents into the dollars, and prints a money record with leading
 * spaces so it can join a trace line.
 */
#include "rules/fares/fare.h"

#include "common/wrap.h"

void taxi_fare_carry(int32_t *dollars, int32_t *cents)
{
    if (*cents >= 100) {
        *dollars = taxi_wrap_add(*dollars, *cents / 100);
        *cents %= 100;
    }
}

void taxi_fare_trace(std::FILE *file, const taxi_fare *m)
{
    std::fprintf(file, " %ld %ld %ld %ld %u %u", long{m->dollars}, long{m->cents}, long{m->pending_dollars},
                 long{m->pending_cents}, unsigned{m->licence}, unsigned{m->top_class});
}
