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
