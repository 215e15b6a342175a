# Which files of ui/ the program packs, and whose they are: hidden files, the
# page tests and the layer table stay out; the data files listed here the
# project wrote itself. Any other file of ui/ that is not page code (an image,
# a model, a font, a data set), and any page code that carries another's
# licence or copyright notice, needs a provenance record (corvane_third_party
# RECORD) or the build refuses it.
set(CORVANE_UI_EXCLUDE "(^|/)\\.|\\.test\\.mjs$|^layers\\.txt$")
corvane_third_party(OWN PACKED
  ui/space/documentary/facts.json
  ui/space/documentary/library.json)
