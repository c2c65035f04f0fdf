#include "app/CKelvaroApp.h"
#include "app/DisplayPlatform.h"

#include <vector>

int main(int argc, char** argv)
{
    // The platform goes in as an argument rather than into the environment, so programs the
    // recorder starts (the browser showing the help page) keep the session's own choice.
    const std::vector<QByteArray> given(argv + 1, argv + argc);
    QByteArray platform = ovento::ChooseDisplayPlatform(ovento::ReadDisplayEnvironment(), given);
    QByteArray platformOption = QByteArrayLiteral("-platform");
    std::vector<char*> arguments(argv, argv + argc);
    if (!platform.isEmpty())
        arguments.insert(arguments.begin() + 1, {platformOption.data(), platform.data()});
    arguments.push_back(nullptr);
    int count = int(arguments.size()) - 1;
    ovento::CKelvaroApp app(count, arguments.data());
    return app.Run();
}
