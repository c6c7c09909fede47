#include "ReflectionSettings.h"

namespace lustrava {

const ReflectionSetting *findReflectionSetting(std::string_view key)
{
    for (const ReflectionSetting &setting : reflectionSettings)
        if (setting.key == key)
            return &setting;
    return nullptr;
}

} // namespace lustrava
