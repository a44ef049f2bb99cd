/*
 * Checks that running a parsed model asks for no memory, one frame at a time, in a block, or on
 * reset. Each test builds its model and buffers first, then opens a counter around the calls under
 * test and expects zero.
 */
#include "AllocationCounter.h"
#include "ModelJson.h"

#include <RTNeural/RTNeural.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{

TEST (ModelForward, NeitherForwardNorResetAllocates)
{
    std::mt19937 random (5);
    const auto modelJson = model_json::model (2, { model_json::conv1d (random, 2, 24, 1, 1000, "relu"),
                                                   model_json::conv1d (random, 24, 24, 3, 7, "tanh"),
                                                   model_json::dense (random, 24, 5, "sigmoid"),
                                                   model_json::dense (random, 5, 1, "", false) });
    // Skips where counting does not work, since a count of zero would then prove nothing.
    if (! testing_support::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations cannot be counted with this C library";

    // Declared outside the inner scope so that the model outlives the counter used for parsing.
    std::unique_ptr<RTNeural::Model<float>> model;

    {
        // Parsing has to allocate, so a count above zero here shows that the zero expected later
        // means something.
        const testing_support::ScopedAllocationCounter parsing;
        model = RTNeural::json_parser::parseJson<float> (modelJson, false);
        ASSERT_NE (model, nullptr);
        ASSERT_GT (parsing.getCount(), 0u) << "the count does not see this program's allocations";
    }

    const float input[2] { 0.3f, -0.7f };
    const testing_support::ScopedAllocationCounter counter;

    model->reset();

    // Runs well past the 14 samples, 2 * 7, that the second convolution looks back.
    for (int t = 0; t < 100; ++t)
        model->forward (input);

    model->reset();

    EXPECT_EQ (counter.getCount(), 0u);
}

TEST (ModelForward, BlockForwardDoesNotAllocate)
{
    std::mt19937 random (6);
    const auto modelJson = model_json::model (1, { model_json::conv1d (random, 1, 24, 1, 10, "relu"),
                                                   model_json::dense (random, 24, 24, "tanh"),
                                                   model_json::dense (random, 24, 1, "") });
    if (! testing_support::ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations cannot be counted with this C library";

    auto model = RTNeural::json_parser::parseJson<float> (modelJson, false);
    ASSERT_TRUE (model->canRunBlocks());
    // Allocated before the counter starts. One input and one output per frame let the same 1000
    // floats serve as both.
    std::vector<float> block (1000, 0.25f);

    const testing_support::ScopedAllocationCounter counter;
    model->forwardBlock (block.data(), block.data(), static_cast<int> (block.size()));

    EXPECT_EQ (counter.getCount(), 0u);
}

} // namespace
