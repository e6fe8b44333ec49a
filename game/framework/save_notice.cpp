#include "game/framework/save_notice.h"

#include "engine/engine.h"
#include "game/framework/input_manager.h"

namespace {

constexpr int kBlendNone = 0;
constexpr int kBlendAlpha = 1;
constexpr int kScreenWidth = 640;
constexpr int kTextX = 24;
constexpr int kLineHeight = 20;
constexpr int kPadding = 12;
constexpr int kScreenMiddle = 180;

const char* AnswersText(NoticeChoice choice) {
    switch (choice) {
        case NoticeChoice::kBack:
            return "○: BACK TO THE GAME";
        case NoticeChoice::kBackOrQuit:
            return "○: BACK TO THE GAME     ×: QUIT WITHOUT SAVING";
        case NoticeChoice::kBackOrTitle:
            return "○: BACK TO THE GAME     ×: TO THE TITLE WITHOUT SAVING";
        case NoticeChoice::kGoOnOrTitle:
            return "○: GO ON WITHOUT IT     ×: BACK TO THE TITLE";
        case NoticeChoice::kNewGameOrTitle:
            return "○: START A NEW GAME     ×: BACK TO THE TITLE";
        case NoticeChoice::kOptionsOrTitle:
            return "○: BACK TO THE OPTIONS     ×: TO THE TITLE WITHOUT SAVING";
        case NoticeChoice::kNone:
            break;
    }
    return "";
}

bool OffersCancel(NoticeChoice choice) {
    return choice != NoticeChoice::kBack && choice != NoticeChoice::kNone;
}

}  // namespace

void OpenSaveFailedNotice(SaveNotice& notice, const std::string& file, NoticeChoice choice) {
    notice.choice = choice;
    notice.lines = {choice == NoticeChoice::kOptionsOrTitle ? "THE SETTINGS COULD NOT BE SAVED"
                                                            : "THE GAME COULD NOT BE SAVED"};
    notice.lines.push_back(file.empty() ? "There is no world to save."
                                        : file + " could not be written.");
    notice.lines.push_back("The last good save is kept as it was.");
    notice.lines.push_back(AnswersText(choice));
}

void OpenLoadNotice(SaveNotice& notice, const std::vector<SavedFileProblem>& problems,
                    bool worldLost, int returnMode) {
    notice.choice = worldLost ? NoticeChoice::kNewGameOrTitle : NoticeChoice::kGoOnOrTitle;
    notice.returnMode = returnMode;
    notice.lines = {"THE SAVED GAME COULD NOT BE READ WHOLE"};
    for (const SavedFileProblem& problem : problems) {
        if (!problem.damaged) {
            notice.lines.push_back(problem.path + " is missing.");
        } else {
            notice.lines.push_back(problem.path + " is damaged.");
            notice.lines.push_back(problem.keptAs.empty()
                                       ? "  It could not be set aside and stays where it is."
                                       : "  It is kept as " + problem.keptAs + ".");
        }
        if (!worldLost && *problem.loss) notice.lines.push_back(std::string("  ") + problem.loss);
    }
    if (worldLost)
        notice.lines.push_back("The saved world cannot be played; a new game makes a new one.");
    notice.lines.push_back(AnswersText(notice.choice));
}

NoticeAnswer ReadNoticeAnswer(const SaveNotice& notice, InputManager& input) {
    if (!notice.Open()) return NoticeAnswer::kNone;
    const auto pressed = [&input](int action) {
        return input.QueryInput(input.Mask(action), 0, kQueryPressed, 0);
    };
    if (pressed(kActionDecide)) return NoticeAnswer::kDecide;
    if (OffersCancel(notice.choice) && pressed(kActionCancel)) return NoticeAnswer::kCancel;
    return NoticeAnswer::kNone;
}

void DrawSaveNotice(const SaveNotice& notice) {
    if (!notice.Open() || notice.lines.empty()) return;
    const int height = static_cast<int>(notice.lines.size()) * kLineHeight + 2 * kPadding;
    const int top = kScreenMiddle - height / 2;
    SetBlendMode(kBlendAlpha, 220);
    DrawRectangle(0, top, kScreenWidth, top + height, MakeScreenColour(0, 0, 0), 1);
    SetBlendMode(kBlendNone, 0);
    DrawRectangle(0, top, kScreenWidth, top + 2, MakeScreenColour(200, 40, 40), 1);
    DrawRectangle(0, top + height - 2, kScreenWidth, top + height, MakeScreenColour(200, 40, 40),
                  1);
    for (std::size_t k = 0; k < notice.lines.size(); ++k) {
        const bool heading = k == 0;
        const bool answers = k + 1 == notice.lines.size();
        const DWORD colour = heading   ? MakeScreenColour(255, 200, 80)
                             : answers ? MakeScreenColour(120, 220, 255)
                                       : MakeScreenColour(255, 255, 255);
        DrawFormattedText(kTextX, top + kPadding + static_cast<int>(k) * kLineHeight, colour, "%s",
                          notice.lines[k].c_str());
    }
}
