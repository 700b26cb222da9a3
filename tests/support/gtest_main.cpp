#include <gtest/gtest.h>

// gtest_main, except that a run narrowed by a filter, as a CTest entry of its own,
// ends with CTest's SKIP_RETURN_CODE when a test skipped and none failed.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    const bool named = GTEST_FLAG_GET(filter) != "*";
    const bool skipped = testing::UnitTest::GetInstance()->skipped_test_count() > 0;
    return result == 0 && named && skipped ? TOLVANE_SKIP_RETURN_CODE : result;
}
