import QtQuick
import Lumvaren.Ui

ResponsiveRefreshPage {
    id: page
    spacing: 24
    refreshOperation: function() { return undefined }

    component Block: Rectangle {
        property string label
        implicitHeight: 90
        radius: 12
        color: AppTheme.alpha(AppTheme.primary, 0.08)
        border.color: AppTheme.alpha(AppTheme.primary, 0.3)
        PlainText { anchors.centerIn: parent; text: parent.label; color: AppTheme.primary }
    }

    PageHeader {
        title: "Layouts"
        subtitle: "Refresh page " + Math.round(page.contentWidth) + " wide, side padding " + page.sidePadding
        AppIcon { glyph: AppIcons.refresh; color: AppTheme.primary }
    }
    SectionHeader { title: "Sidebar layout (two panes from 980)" }
    ResponsiveSidebarLayout {
        height: implicitHeight
        sideTop: Block { label: "side top"; height: 90 }
        sideBottom: Block { label: "side bottom"; height: 90 }
        main: Block { label: "main"; height: 196 }
    }
    SectionHeader { title: "Overview layout (two panes from 740)" }
    ResponsiveOverviewLayout {
        header: Block { label: "header"; height: 60 }
        leftTop: Block { label: "left top"; height: 80 }
        leftBottom: Block { label: "left bottom"; height: 80 }
        rightPane: Block { label: "right"; height: 176 }
        side: Block { label: "side (at most 340)"; height: 60 }
    }
}
