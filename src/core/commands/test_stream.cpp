// The test stream's write.
#include "core/commands/test_stream.h"

#include "core/bus/bus.h"

// Reads address and data from the bus's settings anew on each call.
void WriteTestStreamNoOp(Bus &bus)
{
    const BusState &settings = bus.state();
    bus.WriteDriverRegister(settings.NoOpAddress, settings.NoOpData, 1, false);
}
