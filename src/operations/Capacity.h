#pragma once
#include <algorithm>
#include <iterator>
#include <vector>

// The fingerprint capacities the programs offer (the highest user ID, and the top of every ID range sent
// to the module), per edition, with the one each starts with. The windows' Fp Count lists and the command
// line's --capacity take them from here.
struct CapacityList {
    const int* values;
    int count;
    int initialIndex;

    constexpr int Initial() const { return values[initialIndex]; }
    // The largest capacity offered, and the smallest: every module of the edition holds IDs up to it.
    int Highest() const { return *std::max_element(values, values + count); }
    int Lowest() const { return *std::min_element(values, values + count); }
    bool Contains(int capacity) const {
        return std::find(values, values + count, capacity) != values + count;
    }
    std::vector<int> Values() const { return {values, values + count}; }
};

inline constexpr int CURRENT_CAPACITIES[] = {500, 1000, 1700, 2000, 3000};
inline constexpr int EARLIER_CAPACITIES[] = {1700, 2000, 3000};

inline constexpr CapacityList CURRENT_CAPACITY_LIST{CURRENT_CAPACITIES,
                                                    static_cast<int>(std::size(CURRENT_CAPACITIES)), 0};
inline constexpr CapacityList EARLIER_CAPACITY_LIST{EARLIER_CAPACITIES,
                                                    static_cast<int>(std::size(EARLIER_CAPACITIES)), 1};

inline const CapacityList& Capacities(bool bLegacy) {
    return bLegacy ? EARLIER_CAPACITY_LIST : CURRENT_CAPACITY_LIST;
}
