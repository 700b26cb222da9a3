/*
 * Makes a fresh temporary folder, writes a settings file with the two ports into it, and deletes
 * the whole folder on destruction. The environment it hands out points at that folder, so the
 * object must outlive the process that uses it.
 */
#include "config_home.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

ConfigHome::ConfigHome(std::uint16_t hostPort, std::uint16_t unoPort) {
    // mkdtemp replaces the six X in place, so `pattern` holds the real name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-bench-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    m_path = pattern;
    std::filesystem::create_directories(m_path / "Tolvane");
    std::ofstream(m_path / "Tolvane" / "Tolvane.conf")
        << "[Settings]\nIP=127.0.0.1\nPort=" << hostPort << "\nunoIP=127.0.0.1\nunoPort=" << unoPort
        << "\nuseDBm=True\nLoss=0\nBW=3000\n";
}

ConfigHome::~ConfigHome() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::vector<std::string> ConfigHome::bridgeEnvironment(const std::string& platform) const {
    return {"QT_QPA_PLATFORM=" + platform, "XDG_CONFIG_HOME=" + m_path.string(),
            "XDG_RUNTIME_DIR=" + m_path.string(), "XDG_STATE_HOME=" + m_path.string()};
}
