// cabinet: see FuzzInputs.cpp.
#include "FuzzInputs.h"

// libFuzzer's entry point: each generated input goes to the cabinet reader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzz::Run("cabinet", data, size);
}
