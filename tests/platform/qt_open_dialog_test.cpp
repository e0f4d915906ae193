#include "qt_open_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(QtNameFilters, FilterStringBecomesQtFilters) {
    EXPECT_EQ(platform::QtNameFilters("Excel Files (*.xl*)|*.xl*|"),
              (std::vector<std::string>{"Excel Files (*.xl*)"}));
    EXPECT_EQ(platform::QtNameFilters("Text|*.txt;*.csv|All|*.*"),
              (std::vector<std::string>{"Text (*.txt *.csv)", "All (*.*)"}));
    EXPECT_TRUE(platform::QtNameFilters("").empty());
}

}  // namespace
