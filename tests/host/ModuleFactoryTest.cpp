/*
 * Opens the plug-in's shared library directly, without JUCE's hosting code, and makes the calls
 * that a VST3 host makes. The order matters: ModuleEntry succeeds before the factory is fetched,
 * the factory is released before ModuleExit, and the library is unloaded last, when LoadedModule
 * goes out of scope.
 */
#include "PluginHost.h"

#include <gtest/gtest.h>
#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

namespace
{
    // The shared library inside the bundle, as a Linux VST3 host finds it.
    juce::File moduleLibrary()
    {
        return host::bundle().getChildFile ("Contents/x86_64-linux/Duzodu.so");
    }

    struct LoadedModule
    {
        // RTLD_NOW resolves every function at once, so an unresolved one fails here and not at a
        // later call. RTLD_LOCAL keeps the library's symbols out of later lookups by other
        // libraries.
        LoadedModule() : handle (::dlopen (moduleLibrary().getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL)) {}
        ~LoadedModule()
        {
            if (handle != nullptr)
                ::dlclose (handle);
        }

        // Gives null both for a missing symbol and for a library that did not load.
        void* symbol (const char* name) const { return handle != nullptr ? ::dlsym (handle, name) : nullptr; }

        void* handle;
    };
}

// JUCE 7.0.5's wrapper offers the processor and its controller; it has no
// compatibility class.
TEST (ModuleFactory, ExportsTheEntryPointsAndDescribesItsClasses)
{
    LoadedModule module;
    ASSERT_NE (module.handle, nullptr) << ::dlerror();

    using Entry = bool (*) (void*);
    using Exit = bool (*)();
    using GetFactory = Steinberg::IPluginFactory* (*)();

    auto entry = reinterpret_cast<Entry> (module.symbol ("ModuleEntry"));
    auto exit = reinterpret_cast<Exit> (module.symbol ("ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactory> (module.symbol ("GetPluginFactory"));
    ASSERT_NE (entry, nullptr);
    ASSERT_NE (exit, nullptr);
    ASSERT_NE (getFactory, nullptr);

    ASSERT_TRUE (entry (module.handle));

    {
        auto* factory = getFactory();
        ASSERT_NE (factory, nullptr);

        Steinberg::PFactoryInfo info;
        ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
        EXPECT_STREQ (info.vendor, "Devazivaz");
        EXPECT_STREQ (info.email, "");
        EXPECT_STRNE (info.url, "");

        ASSERT_EQ (factory->countClasses(), 2);
        std::vector<std::string> categories;

        for (Steinberg::int32 i = 0; i < 2; ++i)
        {
            Steinberg::PClassInfo classInfo;
            ASSERT_EQ (factory->getClassInfo (i, &classInfo), Steinberg::kResultOk);
            EXPECT_STREQ (classInfo.name, "Duzodu");
            categories.emplace_back (classInfo.category);
        }

        // The factory may list its classes in either order, so the categories are sorted before
        // comparing.
        std::sort (categories.begin(), categories.end());
        EXPECT_EQ (categories, (std::vector<std::string> { "Audio Module Class", "Component Controller Class" }));
        // Gives back the reference that GetPluginFactory handed out, while the module is still
        // initialised.
        factory->release();
    }

    EXPECT_TRUE (exit());
}
