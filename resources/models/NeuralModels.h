#pragma once

#include <DuzoduModelData.h>

// The waveshaper bank's model texts: UTF-8 JSON, each followed by a NUL byte
// that its size does not count.
namespace resources
{
    inline const char* const& model1Json = DuzoduModelData::model1_json;
    inline const char* const& model2Json = DuzoduModelData::model2_json;
    inline const char* const& model3Json = DuzoduModelData::model3_json;
    inline const char* const& model4Json = DuzoduModelData::model4_json;
    inline const char* const& model5Json = DuzoduModelData::model5_json;
    inline const char* const& model6Json = DuzoduModelData::model6_json;

    constexpr int model1JsonSize = DuzoduModelData::model1_jsonSize;
    constexpr int model2JsonSize = DuzoduModelData::model2_jsonSize;
    constexpr int model3JsonSize = DuzoduModelData::model3_jsonSize;
    constexpr int model4JsonSize = DuzoduModelData::model4_jsonSize;
    constexpr int model5JsonSize = DuzoduModelData::model5_jsonSize;
    constexpr int model6JsonSize = DuzoduModelData::model6_jsonSize;
}
