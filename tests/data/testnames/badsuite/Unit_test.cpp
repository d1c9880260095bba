// A suite that does not end in Test, its name on the line after TEST_F(.
TEST(UnitTest, Holds) {}
TEST_F(
    UnitAspect, Breaks) {}
