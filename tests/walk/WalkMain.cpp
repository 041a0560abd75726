// The walk's main: no application object here, as each case runs the program, which makes its own.
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The program's embedded browser frees some of the engine's objects through a base of another size (inside
// the library, not ours); the sanitizer's check of that is off for the walk, as for the browser's own tests.
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

// The known leaks of the system's libraries are the suite's (tests/support/lsan.supp) also where the case's
// environment does not name them.
extern "C" const char *__lsan_default_options()
{
    return "suppressions=" DV_SOURCE_DIR "/tests/support/lsan.supp";
}
