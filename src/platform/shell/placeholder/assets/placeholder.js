// Stand-in page until the front end is built: shows the version from the back end and draws the
// frameless window's own title bar with its buttons.
const bridge = window.__PELMOR_BRIDGE__;
const root = document.getElementById('root');

function element(tag, properties = {}, children = []) {
  const node = Object.assign(document.createElement(tag), properties);
  for (const child of children) node.append(child);
  return node;
}

function windowButton(label, title, command) {
  const button = element('button', { textContent: label, title });
  button.dataset.noDrag = 'true';
  button.addEventListener('click', () => bridge.invoke(command).catch((error) => console.error(error)));
  return button;
}

const status = element('p', { className: 'muted', id: 'status', textContent: 'Connecting…' });
const bar = element('header', { className: 'title-bar' }, [
  element('span', { className: 'label', textContent: 'PELMOR' }),
  windowButton('–', 'Minimise', 'plugin:window|minimize'),
  windowButton('□', 'Maximise', 'plugin:window|toggle_maximize'),
  windowButton('×', 'Close', 'plugin:window|close'),
]);
bar.addEventListener('mousedown', (event) => {
  if (event.button !== 0 || event.target.closest('[data-no-drag="true"]')) return;
  event.preventDefault();
  bridge.invoke('plugin:window|start_dragging').catch(() => {});
});
root.append(bar, element('main', {}, [element('h1', { textContent: 'Pelmor' }), status]));

if (bridge) {
  bridge
    .invoke('plugin:app|version')
    .then((version) => {
      status.textContent = `v${version}`;
      document.body.dataset.version = version;
    })
    .catch((error) => {
      status.textContent = String(error);
    });
} else {
  status.textContent = 'The window shell is not available.';
}
