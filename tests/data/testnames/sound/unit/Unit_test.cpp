// Named as the rule says: the file after its unit, the suites <Unit>...Test.
TEST(UnitTest, Holds) {}
TEST_F(UnitAspectTest, Holds) {}
TEST_P(
    UnitTableTest, Holds) {}
