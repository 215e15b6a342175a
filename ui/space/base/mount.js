// Places a module's own element inside a host element that another module
// builds (the observatory box, the dashboard), also when the host comes later.
// Hosts are tried in order; the first one present takes the element.
export function mountInto(hostIds, element) {
  const ids = Array.isArray(hostIds) ? hostIds : [hostIds];
  const find = () => ids.map((id) => document.getElementById(id)).find(Boolean);
  const host = find();
  if (host) {
    host.append(element);
    return;
  }
  // Kept out of sight until a host exists.
  element.classList.add('space-detached');
  document.body.append(element);
  const observer = new MutationObserver(() => {
    const found = find();
    if (!found) return;
    observer.disconnect();
    element.classList.remove('space-detached');
    found.append(element);
  });
  observer.observe(document.body, { childList: true, subtree: true });
}
