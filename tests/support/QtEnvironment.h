#pragma once
// One application object for a whole Qt test program, on the offscreen platform unless told otherwise.

#include <gtest/gtest.h>

namespace testsupport {

// Registers the environment with googletest, once however often it is called.
::testing::Environment* AddQtEnvironment();

// Every test program that includes this header gets the environment.
inline ::testing::Environment* const QtEnvironment = AddQtEnvironment();

} // namespace testsupport
