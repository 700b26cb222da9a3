#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

/// A settings store of its own for one bridge (both links on 127.0.0.1, useDBm=True, no
/// loss), removed at the end.
class ConfigHome {
public:
    ConfigHome(std::uint16_t hostPort, std::uint16_t unoPort);
    ConfigHome(const ConfigHome&) = delete;
    ConfigHome& operator=(const ConfigHome&) = delete;
    ~ConfigHome();

    std::filesystem::path path() const { return m_path; }
    /// The environment that runs the bridge on this store, on the Qt platform `platform`.
    std::vector<std::string> bridgeEnvironment(const std::string& platform = "offscreen") const;

private:
    std::filesystem::path m_path;
};
