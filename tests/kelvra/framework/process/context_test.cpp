#include "kelvra/framework/process/context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "kelvra/framework/param/builder.h"
#include "kelvra/framework/param/registry.h"

namespace kelvra::framework::process {
namespace {

// Parameter changes reach the registered parameter by ID, whether it was registered before the
// context was made (found in the context's own table, registered out of ID order here) or
// after it (through the registry), and only an unknown ID is refused.
TEST(ProcessContext, ParameterChangesReachTheParameterOfTheirID) {
    param::Registry registry;
    ASSERT_FALSE(
        registry.Add({param::New(7, "seven").Build(), param::New(2, "two").Build(), param::New(40, "forty").Build()}));
    Context ctx(64, &registry);
    ASSERT_FALSE(registry.Add({param::New(5, "five").Build()}));

    struct {
        std::uint32_t id;
        double value;
        bool registered;
        double expected;  // the parameter's normalised value afterwards
    } cases[] = {
        {2, 0.25, true, 0.25},
        {7, 0.75, true, 0.75},
        {40, 1.5, true, 1.0},  // clamped
        {5, 0.125, true, 0.125},
        {2, std::numeric_limits<double>::quiet_NaN(), true, 0.25},  // ignored, still registered
        {3, 0.5, false, 0},
        {41, 0.5, false, 0},
        {0, 0.5, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ctx.ApplyParameterChange(ParameterChange{c.id, c.value, 0}), c.registered);
        if (c.registered) {
            EXPECT_EQ(registry.Get(c.id)->GetNormalized(), c.expected);
        }
    }
    // Each change reached only its own parameter.
    EXPECT_EQ(registry.Get(7)->GetNormalized(), 0.75);
    EXPECT_EQ(registry.Get(40)->GetNormalized(), 1.0);

    Context without(64, nullptr);
    EXPECT_FALSE(without.ApplyParameterChange(ParameterChange{2, 0.5, 0}));
}

}  // namespace
}  // namespace kelvra::framework::process
