// A test source not named <Unit>_test.cpp.
TEST(UnitTest, Holds) {}
