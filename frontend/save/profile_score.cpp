/*
 * Clamps the run's money to what an entry can hold, scans the list from the best entry and puts
 * the packed run at the first entry that does not stay ahead.
 */
#include "frontend/save/profile_score.h"

int taxi_profile_score_insert(taxi_save_record *list, uint32_t slot, uint32_t driver, uint32_t licence_class,
                              int32_t dollars, int32_t cents)
{
    if (!list || slot > 1)
        return 0;
    int saturated = 0;
    uint32_t value = taxi_save_record_value_clamp(dollars, &saturated);
    uint32_t hundredths = saturated ? TAXI_SAVE_RECORD_HUNDREDTHS_MAX : static_cast<uint32_t>(cents) & 0x7Fu;

    uint32_t position = 0;
    while (position < TAXI_SAVE_RECORD_LIST) {
        const taxi_save_record *entry = &list[position];
        uint32_t entry_value = taxi_save_record_value(entry);
        // An invalid entry ends the scan. With 500.20, 300.50 and an invalid third entry, a run of
        // 300.50 passes the tie and takes position 2, answered as place 3.
        bool ahead = taxi_save_record_valid(entry) &&
                     (entry_value > value ||
                      (entry_value == value && taxi_save_record_hundredths(entry) >= hundredths));
        if (!ahead)
            break;
        ++position;
    }
    if (position == TAXI_SAVE_RECORD_LIST)
        return 0;

    taxi_save_record record;
    taxi_save_record_pack(&record, taxi_save_record_flags(licence_class, driver, slot), value, hundredths);
    taxi_save_record_list_put(list, position, &record);
    return static_cast<int>(position) + 1;
}
