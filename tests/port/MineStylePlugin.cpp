// A style plugin as any user could write and put on QT_PLUGIN_PATH: its
// constructor records the capabilities of the process that loaded it in the
// file $CAPABILITY_RECORD, then ends that process.
#include <QCommonStyle>
#include <QStylePlugin>

#include <cstdlib>
#include <fstream>
#include <string>

class MineStylePlugin : public QStylePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QStyleFactoryInterface_iid FILE "mine.json")

public:
    MineStylePlugin()
    {
        std::ifstream status("/proc/self/status");
        std::ofstream record(std::getenv("CAPABILITY_RECORD"));
        for (std::string line; std::getline(status, line);)
            if (line.rfind("Cap", 0) == 0)
                record << line << '\n';
        record.close();
        std::_Exit(0);
    }
    QStyle *create(const QString &) override { return new QCommonStyle; }
};

#include "MineStylePlugin.moc"
