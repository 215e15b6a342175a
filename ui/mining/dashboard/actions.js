// The user's actions through the bridge: one at a time, each followed by a
// poll. A start reads mining_state twice and sends what the user reviewed;
// a stop or a connect in between cancels it.
import { failureText } from '../../shared/bridge.js';
import { TEXT, poolOf, sameIdentity } from '../figures.js';

// invoke: the bridge; poll(): the state poll; reviewed(): the identity
// { method, account, wallet } on screen, or null.
export function createActions({ invoke, poll, reviewed }) {
  let busy = false;
  let generation = 0;
  let feedback = '';

  async function action(body) {
    if (busy) return;
    busy = true;
    feedback = '';
    try {
      await body();
      feedback = '';
    } catch (error) {
      feedback = failureText(error);
    }
    busy = false;
    await poll();
  }

  async function start() {
    generation += 1;
    const mine = generation;
    const shown = reviewed();
    const first = await invoke('mining_state');
    if (!shown || !first || !sameIdentity(first, shown)) throw new Error(TEXT.walletChanged);
    if (!first.ready || !first.wallet) throw new Error(TEXT.needsWallet);
    const second = await invoke('mining_state');
    if (generation !== mine || !second || !second.ready || !sameIdentity(second, first)) {
      throw new Error(TEXT.startCancelled);
    }
    await invoke('start_mining', {
      consent: true,
      expectedPool: poolOf(first),
      expectedMethod: first.method,
      expectedAccount: first.account,
      expectedWallet: first.wallet,
    });
  }

  async function connect() {
    generation += 1;
    await invoke('connect_external', { method: 'passkey' });
  }

  return {
    // Whether an action runs, and the failure text of the last one ('' for none).
    get busy() {
      return busy;
    },
    get feedback() {
      return feedback;
    },
    start: () => action(start),
    connect: () => action(connect),
    // A plain command: the cooler, the pool choice.
    run: (command, args) => action(() => invoke(command, args)),
    // A stop runs even while another action does.
    async stop() {
      generation += 1;
      try {
        await invoke('stop_mining');
        feedback = '';
      } catch (error) {
        feedback = failureText(error);
      }
      await poll();
    },
  };
}
