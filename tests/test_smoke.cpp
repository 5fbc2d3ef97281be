/*
 * Checks the object table holds 23 entries, Palme first, Affenfell last.
 */
#include "support/harness.h"

using testing_support::HeadlessTest;

TEST_F(HeadlessTest, ObjectTableIsFilledInIdOrder) {
    ASSERT_EQ(objectList.size(), 23u);
    EXPECT_EQ(objectList.front().name, "Palme");
    EXPECT_EQ(objectList.back().name, "Affenfell");
}
