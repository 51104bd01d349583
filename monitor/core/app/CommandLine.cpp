#include "monitor/core/app/CommandLine.h"

#include "monitor/core/settings/SettingsState.h"

namespace kx {

namespace {
constexpr int kMaxJoinedParams = 99;
}

QString JoinCommandLine(const QStringList& params) {
    QString line;
    for (int i = 0; i < params.size() && i < kMaxJoinedParams; ++i) {
        if (params[i].isEmpty())
            break;
        line += QLatin1Char(' ') + params[i];
    }
    return line.trimmed();
}

ImportFlags ImportFlagsOf(const QString& commandLine) {
    const QString l = commandLine.toLower();
    const auto endsWithEither = [&](const char* longExt, const char* shortExt) {
        return l.endsWith(QLatin1String(longExt)) || l.endsWith(QLatin1String(shortExt));
    };
    ImportFlags f;
    f.Router = endsWithEither(".kxr_def", ".kxr");
    f.Dns = endsWithEither(".kxd_def", ".kxd");
    f.Script = endsWithEither(".kxs_def", ".kxs");
    f.Language = endsWithEither(".kxl_def", ".kxl");
    return f;
}

void ReadCommandLine() {
    frmSettings::State& s = frmSettings::Unit();
    s.Startup.CommandLine = JoinCommandLine(s.Startup.Params);
    const ImportFlags f = ImportFlagsOf(s.Startup.CommandLine);
    s.Startup.ImportRouterMode = f.Router;
    s.Startup.ImportDnsMode = f.Dns;
    s.Startup.ImportScriptMode = f.Script;
    s.Startup.ImportLanguageMode = f.Language;
}

QString Param(int n) {
    const QStringList& p = frmSettings::Unit().Startup.Params;
    return n >= 1 && n <= p.size() ? p[n - 1] : QString();
}

QString FirstParamLower() {
    return Param(1).toLower();
}

bool AnyImportFlag() {
    const frmSettings::State& s = frmSettings::Unit();
    return s.Startup.ImportRouterMode || s.Startup.ImportDnsMode || s.Startup.ImportScriptMode ||
           s.Startup.ImportLanguageMode;
}

bool IsFullPath(const QString& param) {
    return param.startsWith(QLatin1Char('/'));
}

} // namespace kx
