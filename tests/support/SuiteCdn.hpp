#pragma once
// One nginx content server shared by the tests of a suite:
//
//   static void SetUpTestSuite() { s_cdn.Start("tag"); }
//   static void TearDownTestSuite() { s_cdn.Stop(); }
//   void SetUp() override { if (!s_cdn.Ready()) GTEST_SKIP() << s_cdn.SkipReason(); ... }
//
// A missing nginx skips the tests; nginx failing to start fails them.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/Cdn.hpp"

namespace QvnTest {

class SuiteCdn {
public:
    void Start(const std::string& tag, bool tls = false) {
        if (NginxServer::Binary().empty()) return;
        m_dir = std::make_unique<TempDir>(tag);
        m_cdn = std::make_unique<Cdn>();
        std::string err;
        if (!m_cdn->Start(m_dir->Path(), tls, &err)) {
            ADD_FAILURE() << err;
            m_cdn.reset();
        }
    }
    void Stop() {
        m_cdn.reset();
        m_dir.reset();
    }
    bool Ready() const { return m_cdn != nullptr; }
    std::string SkipReason() const {
        return NginxServer::Binary().empty() ? "nginx not installed" : "nginx did not start";
    }
    Cdn& operator*() { return *m_cdn; }
    Cdn* operator->() { return m_cdn.get(); }

private:
    std::unique_ptr<TempDir> m_dir;
    std::unique_ptr<Cdn> m_cdn;
};

}  // namespace QvnTest
