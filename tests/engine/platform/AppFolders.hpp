/*
 * Points the engine's data, package and temporary paths into one temporary directory before each
 * test, then reloads Prefs so values held from an earlier test are dropped. TearDown reloads again
 * for whatever runs next.
 */
#pragma once
// Gives a test its own application folders and fresh preferences.

#include <gtest/gtest.h>

#include "engine/Application.hpp"
#include "engine/Prefs.hpp"
#include "support/TestSupport.hpp"

class AppFolders : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::ApplicationSettings s;
        s.persistentDataPath = (m_dir / "data").string();
        s.streamingAssetsPath = (m_dir / "package").string();
        s.temporaryCachePath = (m_dir / "temp").string();
        ASSERT_FALSE(Engine::Application::Apply(s).has_value());
        Engine::Prefs::Reload();
    }
    void TearDown() override { Engine::Prefs::Reload(); }

    QvnTest::TempDir m_dir{"platform"};
};
