#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class DiscoveryContext;

// The public places discovery reads, in the order of its steps: the network
// type, the permission, a CDN's trace page, a link-shortener signpost that
// names the seed list's raw file, and the seed list itself from several
// sources at once with an ordered winner. It keeps what they said (the
// repository coordinates, the signpost target, the seed list) and logs
// through the context it is given.
class DiscoverySources
{
public:
    // How long a later source may still win over an earlier one that has
    // not answered yet.
    static constexpr std::chrono::seconds kSeedListGrace{2};

    explicit DiscoverySources(DiscoveryContext &context);

    QCoro::Task<std::optional<QString>> detectNetworkType();
    QCoro::Task<bool> checkNetworkPermission();
    QCoro::Task<std::optional<QString>> traceCdn();
    static QString maskIp(const QString &address);
    QCoro::Task<std::optional<QString>> resolveSignpost();
    void parseRepositoryUrl(const QString &url);
    // The label of the source whose seed list won, or none.
    QCoro::Task<std::optional<QString>> fetchSeedList();
    // The raw URL built from the current coordinates.
    QString rawUrl() const;
    // The name of the link shortener, for log lines.
    static QString shortenerName();

    const std::optional<QString> &repoOrg() const { return m_repoOrg; }
    const std::optional<QString> &repoName() const { return m_repoName; }
    const std::optional<QString> &repoBranch() const { return m_repoBranch; }
    const std::optional<QString> &repoFile() const { return m_repoFile; }
    const std::optional<QString> &signpostUrl() const { return m_signpostUrl; }
    const std::optional<QString> &seedListBody() const { return m_seedListBody; }
    bool seedListTrusted() const { return m_seedListTrusted; }

    // Tests: forget what the sources said.
    void reset();

private:
    DiscoveryContext &m_context;
    bool m_seedListTrusted = false;
    std::optional<QString> m_repoOrg, m_repoName, m_repoBranch, m_repoFile;
    std::optional<QString> m_signpostUrl;
    std::optional<QString> m_seedListBody;
};
