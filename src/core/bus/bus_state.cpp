// Storage of the process-wide bus record.
#include "core/bus/bus_state.h"

BusState &busState()
{
    static BusState state;
    return state;
}
