// Places a module's own element inside a host element that another module
// builds (the observatory box, the dashboard), also when the host comes later.
export function mountInto(hostId, element) {
  const host = document.getElementById(hostId);
  if (host) {
    host.append(element);
    return;
  }
  // Kept out of sight until the host exists.
  element.classList.add('space-detached');
  document.body.append(element);
  const observer = new MutationObserver(() => {
    const found = document.getElementById(hostId);
    if (!found) return;
    observer.disconnect();
    element.classList.remove('space-detached');
    found.append(element);
  });
  observer.observe(document.body, { childList: true, subtree: true });
}
