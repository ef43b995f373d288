/*
 * Builds and edits the access window's check-box trees as one flat list of nodes. Groups, people
 * and schedule roots are appended in order, and a group's count of children grows with each person
 * added under it. That count only works if a group's people are added right after it, because
 * nodeChecked passes a group's mark to that many following nodes. scheduleTag turns a stored
 * schedule value into the three-digit tag, and SelEmpSch uses the tags of checked people to check
 * schedule roots.
 */
#include "access/CheckTree.h"

namespace tikora {

int CheckTree::addGroup(const QString& text, bool expanded, const QString& key)
{
    TreeNode node;
    node.text = text;
    // The default key counts every node: a third node, added when two exist, gets "Node3".
    node.key = key.isEmpty() ? QStringLiteral("Node%1").arg(m_nodes.size() + 1) : key;
    node.expanded = expanded;
    m_nodes << node;
    return int(m_nodes.size() - 1);
}

int CheckTree::addPerson(int group, const QString& id, const QString& text, const QString& tag)
{
    TreeNode node;
    node.text = text;
    node.id = id;
    node.tag = tag;
    node.parent = group;
    m_nodes << node;
    // A group index of -1 adds the person at the root and updates no count.
    if (group >= 0)
        ++m_nodes[group].children;
    return int(m_nodes.size() - 1);
}

int CheckTree::addRoot(const QString& text)
{
    TreeNode node;
    node.text = text;
    // m_roots counts only addRoot calls, so three schedules get Node1 to Node3 whatever else the
    // list holds.
    node.key = QStringLiteral("Node%1").arg(++m_roots);
    m_nodes << node;
    return int(m_nodes.size() - 1);
}

int CheckTree::nodeChecked(int index, bool checked)
{
    TreeNode& node = m_nodes[index];
    node.checked = checked;
    const int step = checked ? 1 : -1;
    // A person returns its step even when its mark did not change.
    if (node.children == 0)
        return step;
    // A group's people follow it directly.
    int change = 0;
    // Only people whose mark differs are counted: checking a group of four with one already
    // checked returns 3. The group itself is not counted.
    for (int i = index + 1; i <= index + node.children && i < m_nodes.size(); ++i) {
        if (m_nodes.at(i).checked != checked) {
            m_nodes[i].checked = checked;
            change += step;
        }
    }
    return change;
}

void CheckTree::setAll(bool checked)
{
    for (TreeNode& node : m_nodes)
        node.checked = checked;
}

QString scheduleTag(const QString& stored)
{
    const QString t = stored.trimmed();
    if (t.isEmpty())
        return QStringLiteral("000");
    bool ok = false;
    const int number = t.toInt(&ok);
    // An unusable value such as "1000" or "A1" is returned untrimmed; " 7 " becomes "007".
    if (!ok || number < 0 || number > 999)
        return stored;
    return QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
}

void SelEmpSch(const CheckTree& people, CheckTree& schedules)
{
    schedules.setAll(false);
    for (const TreeNode& person : people.nodes()) {
        // Skips groups, which are nodes with children, and unchecked people.
        if (person.children > 0 || !person.checked)
            continue;
        const QString tag = person.tag.left(3);
        if (tag.isEmpty() || tag == QLatin1String("000"))
            continue;
        for (qsizetype i = 0; i < schedules.size(); ++i) {
            const TreeNode& s = schedules.at(i);
            // A schedule already checked is passed over, so a second person with the same tag
            // checks another matching schedule, or none.
            if (!s.checked && s.text.startsWith(tag)) {
                schedules.setChecked(int(i), true);
                break;
            }
        }
    }
}

} // namespace tikora
