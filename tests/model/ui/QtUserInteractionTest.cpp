#include <gtest/gtest.h>

#include "model/ui/QtUserInteraction.h"

namespace qv {
namespace {

TEST(QtNameFilters, PatternsMatchEitherCaseAndDescriptionsKeepTheirWords)
{
    QStringList f = QtNameFilters("KQ Update Package (*.tar)|*.tar|All Files|*.*");
    ASSERT_EQ(f.size(), 2);
    EXPECT_EQ(f[0].toStdString(), "KQ Update Package (*.tar *.TAR)");
    EXPECT_EQ(f[1].toStdString(), "All Files (*.*)");
    f = QtNameFilters("Databases|*.db;*.Quendaline| broken");
    ASSERT_EQ(f.size(), 1);
    EXPECT_EQ(f[0].toStdString(), "Databases (*.db *.DB *.Quendaline *.quendaline *.QUENDALINE)");
}

TEST(QtUserInteraction, InstallsItselfAndRestoresTheDefaultsWhenGone)
{
    {
        TQtUserInteraction ui;
        EXPECT_EQ(&Notifier(), static_cast<UserNotifier*>(&ui));
        EXPECT_EQ(&Dialogs(), static_cast<UserDialogs*>(&ui));
    }
    EXPECT_FALSE(Dialogs().InputText("c", "p", "i").has_value());
}

}  // namespace
}  // namespace qv
