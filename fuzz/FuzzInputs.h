#pragma once

// One input through one reader of outside files, as a fuzz target runs it
// (fuzz/fuzz_NAME.cpp) and as the ordinary suite runs the inputs the fuzzer
// found (tests/fixtures/fuzz/NAME/, test FuzzFindings): the same code both
// ways, so that a finding stays fixed.

#include <QList>

#include <cstddef>
#include <cstdint>

namespace fuzz {

struct Target
{
    const char *name; // "criteria", "picture", ...: fuzz/fuzz_NAME.cpp
    bool gui;         // needs a QGuiApplication (pictures, fonts, layout)
    int (*run)(const uint8_t *data, size_t size);
};
const QList<Target> &Targets();

// Runs the input through the named reader; 0 (libFuzzer's convention). A
// French refusal is an answer, not a failure: only a crash, a hang or what
// the sanitizers catch is.
int Run(const char *name, const uint8_t *data, size_t size);

} // namespace fuzz
