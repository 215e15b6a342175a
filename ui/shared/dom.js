// Small builders for the observatory's elements: text only through
// textContent, attributes set one by one, no markup strings.

// An element with optional id, class, text and attributes, and its children.
export function element(tag, options = {}, ...children) {
  const node = document.createElement(tag);
  const { id, className, text, ...attributes } = options;
  if (id) node.id = id;
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  for (const [name, value] of Object.entries(attributes)) {
    if (value === true) node.setAttribute(name, '');
    else if (value !== false && value !== undefined && value !== null) node.setAttribute(name, String(value));
  }
  node.append(...children);
  return node;
}

// A select with [value, label] options.
export function choice(id, options, selected, label) {
  const select = element('select', { id, 'aria-label': label });
  for (const [value, text] of options) select.append(element('option', { value, text }));
  select.value = selected;
  return select;
}

// A labelled checkbox; returns the label row and the box.
export function checkbox(id, text, checked) {
  const box = element('input', { id, type: 'checkbox' });
  box.checked = checked;
  return [element('label', { className: 'space-check' }, box, document.createTextNode(` ${text}`)), box];
}

// An observatory sub-panel: a closed <details> with its title, appended to the box.
export function subpanel(box, id, title) {
  const section = element('details', { id, className: 'space-subpanel' }, element('summary', { text: title }));
  box?.append(section);
  return section;
}

// Sets a control's value and sends its change event only when it differs, so
// that its own handlers run as for a user's choice.
export function setControl(control, value) {
  if (!control || control.value === value) return;
  control.value = value;
  control.dispatchEvent(new Event('change', { bubbles: true }));
}

// Ticks a checkbox by a click (its handlers run) when it is off.
export function switchOn(box) {
  if (box && !box.checked) box.click();
}

