#pragma once
// Lists that show whole rows, as the forms' list boxes do: a list is sized to the whole
// number of its rows nearest to the height it was placed with, so no last row is cut
// in half by the fonts this system draws with (a little taller than the forms'). A row
// that more than a quarter of it fits is made whole, unless the list would then reach
// past the frame or form that holds it; a list that grows pushes down the controls
// placed right under it. Every list placed with Place() keeps this.

class QListView;

namespace krt::ui {

void KeepWholeRows(QListView* list);

// The height in pixels of `rows` whole rows of the list, with its frame.
int WholeRowsHeight(const QListView* list, int rows);

}  // namespace krt::ui
